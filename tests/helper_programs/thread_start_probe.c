/* Preloaded into the overlay by the tests, it looks at the threads the main
   thread starts; threads started by other threads are left alone, so
   libraries' own threads do not shift the count.
   FAIL_THREAD_START_AT=N: the Nth fails with EAGAIN, as it would with the
   user's process limit reached.
   LOCALE_AT_THREAD_START=FILE: the character-type locale in force when the
   first one starts is written to FILE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <locale.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static int started_by_main;
  /* POSIX lets dlsym's result be converted to a function pointer; ISO C does not. */
  create_fn next;
  void* found = dlsym(RTLD_NEXT, "pthread_create");
  memcpy(&next, &found, sizeof next);
  if (syscall(SYS_gettid) == getpid()) {
    ++started_by_main;
    const char* report = getenv("LOCALE_AT_THREAD_START");
    if (report != NULL && started_by_main == 1) {
      FILE* file = fopen(report, "w");
      if (file != NULL) {
        fputs(setlocale(LC_CTYPE, NULL), file);
        fclose(file);
      }
    }
    const char* at = getenv("FAIL_THREAD_START_AT");
    if (at != NULL && started_by_main == atoi(at)) return EAGAIN;
  }
  return next(thread, attr, start, arg);
}
