// dynamic_tls_probe MODULE [lose]: loads MODULE, starts threads that each keep
// a block only in the module's thread-local storage and stay running, and
// returns from main, so the leak check at exit runs while they still run, as
// at the overlay's end. With "lose", one block is also lost for real.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { thread_count = 256 };

static void (*keep)(void*);
static pthread_barrier_t all_kept;

static void* keep_and_wait(void* unused) {
  (void)unused;
  keep(malloc(24));
  pthread_barrier_wait(&all_kept);
  for (;;) pause();
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* module = dlopen(argv[1], RTLD_NOW);
  if (module == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  *(void**)&keep = dlsym(module, "keep");
  if (keep == NULL) return 2;
  pthread_barrier_init(&all_kept, NULL, thread_count + 1);
  for (int i = 0; i < thread_count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, keep_and_wait, NULL) != 0) return 3;
  }
  pthread_barrier_wait(&all_kept);
  if (argc > 2 && strcmp(argv[2], "lose") == 0) {
    void* volatile lost = malloc(40);
    lost = NULL;
    (void)lost;
  }
  return 0;
}
