/* A library that a launcher preloads: built twice, once under the name of
   Steam's overlay renderer and once under another name. It does nothing; the
   tests look for it in the memory map of the running overlay. */
int overlay_preload_standin(void) { return 1; }
