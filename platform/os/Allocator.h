#pragma once
// How the process's memory allocator treats the large blocks the program builds and frees again
// and again: the text of a document assembled from a whole view's notes, its piece tables, the
// rows of a large project.

// Made once at the start, before the first large block: blocks up to 64 MiB come from the heap
// rather than from mappings of their own, and up to 256 MiB freed at the heap's top stay with the
// process. The next document of the kind reuses the pages the last one had: a page the process
// touches for the first time costs the system far more than one it touches again (on a virtual
// machine most of all), and a mapping of its own is handed back whole when freed. The peak of
// the memory the process holds stays what its largest work needs.
void KeepLargeBlocksForReuse();
