/* A tiny library for the loader's tests. */
int tarnwick_test_add(int a, int b) { return a + b; }
