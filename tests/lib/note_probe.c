/* An executable that only carries a version note. */
int main(void) { return 0; }
