/* The yardstick of the start-up benchmark: a C program that prints its version and ends. */
#include <stdio.h>

int main(void) {
    puts("kiv 1.0");
    return 0;
}
