/* A small C program for the GDB tests, built with the cross compiler into an ELF
   file linked at 0 (with its debugging information) and, as a flat image, copied
   to RAM by the loader (gdb_c_loader.s) and run there, so that its symbols line up
   only once GDB is told where it was loaded. Position-independent (-mpcrel): it
   runs wherever it is copied. No multiply or divide: libgcc is not linked. */

volatile short history[8];
volatile int calls;

__attribute__((noinline)) int add_twice(int a, int b) { return a + b + b; }

__attribute__((noinline)) void record(int n) {
    history[n & 7] = (short)add_twice(n, 5);
    calls = calls + 1;
}

void program_main(void) {
    for (int n = 1;; ++n) record(n);
}
