# Writes OUTPUT: the C program of SOURCE with a table it never reads that makes its file about as
# large as PROGRAM's. The table lies in the program's read-only data, which is mapped, so that a
# cold start reads it as it reads the rest of a program's file.
file(SIZE ${PROGRAM} size)
file(READ ${SOURCE} text)
math(EXPR pad "${size} - 16384")
if(pad LESS 1)
    set(pad 1)
endif()
file(WRITE ${OUTPUT} "${text}
/* Never read: it only makes the file as large as the program it stands beside. */
__attribute__((used)) static const char unread[${pad}] = {1};
")
