/* Preloaded into the overlay by the tests: the Nth thread the main thread
   starts (FAIL_THREAD_START_AT=N) fails to start with EAGAIN, as it would with
   the user's process limit reached. Threads started by other threads are left
   alone, so libraries' own threads do not shift the count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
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
    const char* at = getenv("FAIL_THREAD_START_AT");
    if (at != NULL && ++started_by_main == atoi(at)) return EAGAIN;
  }
  return next(thread, attr, start, arg);
}
