#pragma once

#include <sys/resource.h>

// Process-wide settings for a program that runs for days and serves connections: called once at
// the start of the program, before any other thread exists.

// Raises the soft limit of open descriptors to the hard limit (or to the most the kernel allows
// a process, when the hard limit is higher), so that a crowd of connections does not run the
// program out of descriptors. Returns the soft limit in force afterwards (0: unknown).
rlim_t RaiseDescriptorLimit();

// Makes the allocator give every big block (from 384 KiB: a video frame's planes from 720p up,
// but for 720p's colour planes) its own mapping, which goes back to the system when the block is
// freed. Without a fixed threshold the allocator raises it after the first big block is freed,
// and later blocks of the same size stay in the heap after their release. Smaller blocks that
// come and go many times a second (the running-text band's picture, 280 KiB, which mpv copies
// at every step of the text) stay in the heap instead of being mapped and faulted in each time.
void ReturnBigBlocksToSystem();

// Lets the program's threads share at most kAllocatorArenas heaps of the allocator (its default
// is eight a core). Each heap keeps some of what its threads freed, and a song's decoder starts
// a thread a core: on a PC of many cores, with a heap each, some 9 MiB stayed after a 1080p song
// that freeing to the system did not return (measured on 15 cores). Shared by four heaps, mpv's
// threads used no more processor time in the benchmarks than with a heap each.
inline constexpr int kAllocatorArenas = 4;
void LimitAllocatorArenas();

// Gives the heap that the program's threads freed back to the system. The allocator keeps freed
// blocks for the threads to come, each thread's arena its own: after a song, mpv's decoder and
// demuxer threads leave some 25 MiB of it, which the next song's threads do not reuse. Called
// where a burst of work has ended (the last controller gone, a song torn down); it takes a few
// milliseconds.
void ReturnFreedMemoryToSystem();

// Keeps the process's memory, which holds the database and share passwords and the key text, out
// of core files: the core size limit goes to 0 (the hard one too, so that neither the process nor
// the commands it starts can raise it again), and the process becomes not dumpable, which also
// keeps other processes of the same user from reading its memory. Called first thing in main,
// before the settings are read. Returns false when either could not be set.
bool StopCoreDumps();

// Everything above but StopCoreDumps and ReturnFreedMemoryToSystem, as the player program sets it
// at its start. Programs that measure the player in their own process call it too, so that they
// measure what a room runs.
void ApplyPlayerProcessSettings();
