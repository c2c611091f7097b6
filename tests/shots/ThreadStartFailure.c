// Preloaded into a program, counts the threads its main thread starts and makes one of them
// fail to start, as a system out of resources does (pthread_create gives EAGAIN):
//   QUILLFEN_THREAD_START_PROGRAM=NAME  only in the program of that file name (others preloaded
//                                       with it, such as quillfen-usbemu, are left alone)
//   QUILLFEN_THREAD_START_COUNT=FILE    writes the number of starts so far to FILE after each
//   QUILLFEN_FAIL_THREAD_START=N        the main thread's Nth start fails (from 1)
// Threads started by other threads pass untouched and are not counted.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Set before the program's own code runs; read-only afterwards.
static Create next = NULL;
static int watched = 0;

static int mainThreadStarts = 0;  // only the main thread touches it

__attribute__((constructor)) static void setUp(void) {
    next = (Create)dlsym(RTLD_NEXT, "pthread_create");
    const char* program = getenv("QUILLFEN_THREAD_START_PROGRAM");
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (program == NULL || length <= 0) return;
    path[length] = '\0';
    const char* name = strrchr(path, '/');
    watched = strcmp(name != NULL ? name + 1 : path, program) == 0;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    if (!watched || syscall(SYS_gettid) != getpid())
        return next(thread, attributes, start, argument);

    ++mainThreadStarts;
    const char* countFile = getenv("QUILLFEN_THREAD_START_COUNT");
    if (countFile != NULL) {
        FILE* file = fopen(countFile, "w");
        if (file != NULL) {
            fprintf(file, "%d\n", mainThreadStarts);
            fclose(file);
        }
    }
    const char* failing = getenv("QUILLFEN_FAIL_THREAD_START");
    if (failing != NULL && atoi(failing) == mainThreadStarts) return EAGAIN;
    return next(thread, attributes, start, argument);
}
