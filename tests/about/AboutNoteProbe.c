/* An executable that only carries a version note for the build line. */
int main(void) { return 0; }
