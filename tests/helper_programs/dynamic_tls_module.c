// A module with a small thread-local block of its own: loaded with dlopen, its
// block is allocated per thread on first use (through __tls_get_addr), as the
// GL driver's and its libraries' blocks are in the overlay.
__thread void* kept[6];

void keep(void* block) { kept[0] = block; }
