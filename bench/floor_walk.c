/* The floors the whole-drive benchmarks hold Kiv's walks against: the least work a parallel walk
 * of a tree can do in plain Linux calls, in a program of its own so that it is timed as a whole
 * process, as `kiv` is.
 *
 *   floor_walk list ROOT [THREADS]    every folder opened from its parent (openat) and read with
 *                                      getdents64; nothing else
 *   floor_walk kivdat ROOT [THREADS]  the same, and each folder's kiv.dat, where the listing shows
 *                                      one, opened and read whole
 *   floor_walk save ROOT [THREADS]    the same walk, and each folder's snapshot written: the
 *                                      records of its file names (in the code page, as Kiv stores
 *                                      them; a link asked whether it leads to a folder, which is
 *                                      no file) into a new file (O_EXCL), its
 *                                      hidden and system bits set, renamed over kiv.dat; a folder
 *                                      without files loses its kiv.dat
 *   floor_walk --plain MODE ROOT ...  any of these, entering only the folders Kiv's walks enter:
 *                                      each opened subfolder is also asked its owner's write bit
 *                                      (fstat) and its stored DOS bits (fgetxattr) and left at
 *                                      once when it is read-only, hidden, system or archive; for
 *                                      trees that hold such folders, where the bare floor would do
 *                                      more than the walk
 *
 * THREADS defaults to the number of cores. The threads share one stack of folders still to read;
 * a thread keeps one subfolder of each folder it lists for itself and hands the others over in one
 * go, so the lock is taken about once per folder. Folders whose names start with a dot are not
 * entered, as Kiv's walks do not enter hidden folders. It prints one line: the folders and entries
 * it saw.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

enum mode { LIST, KIVDAT, SAVE };

#define LIST_BUFFER ((size_t)256 * 1024)
#define RECORD_LENGTH 100
#define SNAPSHOT "kiv.dat"
#define SNAPSHOT_NEW "kiv.dat.floor"
#define ATTRIBUTES "user.DOSATTRIB"
#define STORED_BITS 0x27u /* read-only, hidden, system, archive */

struct linux_dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

/* An open folder, closed once its last subfolder has been opened from it. */
struct folder {
    int fd;
    atomic_int uses;
};

/* A folder still to read: its name in its parent. */
struct pending {
    struct pending* next;
    struct folder* parent;
    char name[];
};

static enum mode mode;
static int plainOnly;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static struct pending* stack;
static long unfinished; /* folders pushed and not yet read, under lock */
static int waiting;     /* threads waiting for work, under lock */
static atomic_long folders, entries;

static void release(struct folder* folder) {
    if (folder != NULL && atomic_fetch_sub(&folder->uses, 1) == 1) {
        close(folder->fd);
        free(folder);
    }
}

static struct pending* pendingNamed(struct folder* parent, const char* name) {
    const size_t length = strlen(name) + 1;
    struct pending* p = malloc(sizeof *p + length);
    if (p == NULL) abort();
    p->parent = parent;
    memcpy(p->name, name, length);
    return p;
}

static void readSnapshot(int fd, char* buffer) {
    const int file = openat(fd, SNAPSHOT, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return;
    /* A regular file read short is at its end. */
    while (read(file, buffer, LIST_BUFFER) == (ssize_t)LIST_BUFFER) {
    }
    close(file);
}

struct records {
    char* bytes;
    size_t size, capacity;
};

/* Bytes 0x80..0x9F of the code page (Windows-1252); the five it leaves open stand for themselves.
 */
static const unsigned highTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* The code page's byte of character c, or -1. */
static int codePageByte(unsigned c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (int)c;
    for (int i = 0; i < 32; ++i)
        if (highTable[i] == c) return 0x80 + i;
    return -1;
}

/* The character of the UTF-8 sequence at name[*at] (advancing *at past it), or -1 for a
 * malformed, overlong or surrogate one. */
static long decodeUtf8(const unsigned char* name, size_t length, size_t* at) {
    static const unsigned minimum[4] = {0, 0x80, 0x800, 0x10000};
    const unsigned lead = name[*at];
    size_t extra = 0;
    unsigned c = lead;
    if (lead >= 0x80) {
        if ((lead & 0xE0) == 0xC0)
            extra = 1, c = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, c = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, c = lead & 0x07;
        else
            return -1;
    }
    if (length - *at <= extra) return -1;
    for (size_t i = 1; i <= extra; ++i) {
        if ((name[*at + i] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (name[*at + i] & 0x3F);
    }
    if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *at += extra + 1;
    return (long)c;
}

/* The stored form of a name into out (room for length + 1 bytes): its code-page bytes, or, where
 * it is not valid UTF-8, holds a character the code page has not, or would begin with the mark
 * 0x81, the mark followed by its own bytes. Answers the stored length. */
static size_t storedForm(const unsigned char* name, size_t length, unsigned char* out) {
    size_t put = 0;
    for (size_t at = 0; at < length;) {
        const long c = decodeUtf8(name, length, &at);
        const int byte = c < 0 ? -1 : codePageByte((unsigned)c);
        if (byte < 0 || (put == 0 && byte == 0x81)) {
            out[0] = 0x81;
            memcpy(out + 1, name, length);
            return length + 1;
        }
        out[put++] = (unsigned char)byte;
    }
    return put;
}

/* Appends one record holding bytes (at most RECORD_LENGTH - 4 of them). */
static void appendRecord(struct records* r, const unsigned char* bytes, size_t length) {
    if (r->size + RECORD_LENGTH > r->capacity) {
        r->capacity = r->capacity == 0 ? (size_t)64 * RECORD_LENGTH : 2 * r->capacity;
        r->bytes = realloc(r->bytes, r->capacity);
        if (r->bytes == NULL) abort();
    }
    char* record = r->bytes + r->size;
    memset(record, 0, RECORD_LENGTH);
    record[0] = 8; /* a text */
    record[2] = (char)length;
    memcpy(record + 4, bytes, length); /* NOLINT(bugprone-not-null-terminated-result): a record
                                          holds its length, never a terminator */
    r->size += RECORD_LENGTH;
}

/* The records of a name: one where its stored form fits, otherwise pieces of it, each behind the
 * mark 0x81 0x00 and its place (1 first, 2 inner, 3 last), as Kiv carries a long text over. */
static void addRecord(struct records* r, const char* name) {
    enum { Room = RECORD_LENGTH - 4, Piece = Room - 3 };
    unsigned char stored[NAME_MAX + 2];
    const size_t length = storedForm((const unsigned char*)name, strlen(name), stored);
    if (length <= Room) {
        appendRecord(r, stored, length);
        return;
    }
    for (size_t at = 0; at < length; at += Piece) {
        const size_t part = length - at < Piece ? length - at : Piece;
        unsigned char piece[Room] = {0x81, 0, at == 0 ? 1 : at + part == length ? 3 : 2};
        memcpy(piece + 3, stored + at, part);
        appendRecord(r, piece, part + 3);
    }
}

static void writeSnapshot(int fd, const struct records* r, int hadSnapshot) {
    if (r->size == 0) {
        if (hadSnapshot) unlinkat(fd, SNAPSHOT, 0);
        return;
    }
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int file = openat(fd, SNAPSHOT_NEW, flags, 0644);
    if (file < 0) { /* left by a run that was killed */
        unlinkat(fd, SNAPSHOT_NEW, 0);
        file = openat(fd, SNAPSHOT_NEW, flags, 0644);
        if (file < 0) return;
    }
    if (write(file, r->bytes, r->size) != (ssize_t)r->size) perror("floor_walk: write");
    fsetxattr(file, "user.DOSATTRIB", "0x6", 3, 0);
    close(file);
    renameat(fd, SNAPSHOT_NEW, fd, SNAPSHOT);
}

/* What one folder's listing found. */
struct listing {
    struct pending *first, *last; /* its subfolders, last found first */
    long found, seen;
    int hasSnapshot;
};

/* Files one entry of the folder self (open as fd) into l, and its name into r when saving. */
static void fileEntry(int fd, struct folder* self, const struct linux_dirent64* entry,
                      struct records* r, struct listing* l) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
    ++l->seen;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
        if (name[0] == '.') return;
        struct pending* child = pendingNamed(self, name);
        child->next = l->first;
        l->first = child;
        if (l->last == NULL) l->last = child;
        ++l->found;
    } else if (strcmp(name, SNAPSHOT) == 0) {
        l->hasSnapshot = 1;
    } else if (mode == SAVE) {
        struct stat target;
        if (type == DT_LNK && fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) return;
        addRecord(r, name);
    }
}

/* Hands all subfolders but the first over to the other threads, in one go. */
static void handOver(const struct listing* l) {
    if (l->found < 2) return;
    pthread_mutex_lock(&lock);
    l->last->next = stack;
    stack = l->first->next;
    unfinished += l->found - 1;
    if (waiting > 0) pthread_cond_broadcast(&more);
    pthread_mutex_unlock(&lock);
}

/* The stored bits of a "0x.." text (up to its first NUL), 0 for any other text. */
static unsigned storedBits(const char* value, ssize_t size) {
    const ssize_t length = (ssize_t)strnlen(value, (size_t)size);
    if (length < 3 || length > 18 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
        return 0;
    unsigned long long bits = 0;
    for (ssize_t i = 2; i < length; ++i) {
        const char c = value[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return 0;
        bits = bits * 16 + (unsigned)digit;
    }
    return (unsigned)bits & STORED_BITS;
}

/* Whether the open folder fd is a plain one (exactly the directory attribute): writable by its
 * owner and without stored bits. */
static int plainFolder(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_mode & S_IWUSR) == 0) return 0;
    char value[128]; /* the benchmark's trees hold no larger value */
    const ssize_t got = fgetxattr(fd, ATTRIBUTES, value, sizeof value);
    return got <= 0 || storedBits(value, got) == 0;
}

/* Reads one folder; answers the one subfolder this thread reads next (the others handed over). */
static struct pending* readFolder(struct pending* p, char* buffer, struct records* r) {
    const int parentFd = p->parent != NULL ? p->parent->fd : AT_FDCWD;
    const int fd = openat(parentFd, p->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int below = p->parent != NULL;
    release(p->parent);
    free(p);
    if (fd < 0) return NULL;
    if (plainOnly && below && !plainFolder(fd)) {
        close(fd);
        return NULL;
    }
    atomic_fetch_add(&folders, 1);
    struct folder* self = malloc(sizeof *self);
    if (self == NULL) abort();
    self->fd = fd;
    atomic_init(&self->uses, 1); /* this thread's, until the listing is done */
    struct listing l = {NULL, NULL, 0, 0, 0};
    r->size = 0;
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, LIST_BUFFER);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const struct linux_dirent64* entry = (const void*)(buffer + at);
            at += entry->d_reclen;
            fileEntry(fd, self, entry, r, &l);
        }
    }
    atomic_fetch_add(&entries, l.seen);
    if (mode == KIVDAT && l.hasSnapshot) readSnapshot(fd, buffer);
    if (mode == SAVE) writeSnapshot(fd, r, l.hasSnapshot);
    atomic_fetch_add(&self->uses, l.found);
    handOver(&l);
    release(self);
    return l.first;
}

static void* work(void* unused) {
    (void)unused;
    char* buffer = malloc(LIST_BUFFER);
    struct records records = {0};
    if (buffer == NULL) abort();
    for (;;) {
        pthread_mutex_lock(&lock);
        while (stack == NULL && unfinished > 0) {
            ++waiting;
            pthread_cond_wait(&more, &lock);
            --waiting;
        }
        struct pending* p = stack;
        if (p != NULL) stack = p->next;
        pthread_mutex_unlock(&lock);
        if (p == NULL) break; /* nothing left anywhere */
        /* Down one branch for as long as it goes, the other subfolders left to any thread. */
        while (p != NULL)
            p = readFolder(p, buffer, &records);
        pthread_mutex_lock(&lock);
        if (--unfinished == 0) pthread_cond_broadcast(&more);
        pthread_mutex_unlock(&lock);
    }
    free(records.bytes);
    free(buffer);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--plain") == 0) {
        plainOnly = 1;
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: floor_walk [--plain] list|kivdat|save ROOT [THREADS]\n");
        return 2;
    }
    if (strcmp(argv[1], "list") == 0)
        mode = LIST;
    else if (strcmp(argv[1], "kivdat") == 0)
        mode = KIVDAT;
    else if (strcmp(argv[1], "save") == 0)
        mode = SAVE;
    else {
        fprintf(stderr, "floor_walk: no mode %s\n", argv[1]);
        return 2;
    }
    long threads = argc == 4 ? atol(argv[3]) : sysconf(_SC_NPROCESSORS_ONLN);
    if (threads < 1) threads = 1;
    /* Folders wait open until their subfolders are opened from them: as many as the system lets. */
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    stack = pendingNamed(NULL, argv[2]);
    stack->next = NULL;
    unfinished = 1;
    pthread_t* pool = malloc(sizeof *pool * (size_t)threads);
    if (pool == NULL) return 1;
    for (long t = 1; t < threads; ++t)
        pthread_create(&pool[t], NULL, work, NULL);
    work(NULL);
    for (long t = 1; t < threads; ++t)
        pthread_join(pool[t], NULL);
    printf("folders %ld entries %ld\n", atomic_load(&folders), atomic_load(&entries));
    return 0;
}
