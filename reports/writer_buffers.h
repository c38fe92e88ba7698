#pragma once

namespace velt {

// Qt's PDF writer compresses every page through two buffers of 10 MB it
// takes anew for each page. Left to glibc's sliding thresholds, those come
// alternately from fresh mappings and from a heap top that is handed back
// after each page, and every page then faults its memory in again: a long
// protocol took a third longer from its second export in a session on.
// Keeps blocks of that size in the heap, and the heap's top, for the whole
// program. Harmless to call more than once; does nothing off glibc.
void KeepWriterBuffersInTheHeap();

}  // namespace velt
