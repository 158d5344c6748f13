// The settings of the reading pass, alone in their file: the test build compiles this file a second
// time with BRENOK_SMALL_CHUNKS into a second executable, which reads every timeline on the workers
// in chunks of a few bytes, so that the end-to-end tests run through the chunked pass too.
#include "general/parallel_scan.h"
#include "general/worker_pool.h"

ScanSettings defaultScanSettings() {
  ScanSettings settings;
#ifdef BRENOK_SMALL_CHUNKS
  settings.chunkSize = 61;  // shorter than most lines, so most chunks hold none or one
  settings.maxChunkCount = 1024;  // the tests' large files in chunks that they can wait for
  settings.smallFileSize = 0;
#else
  settings.chunkSize = 1 << 20;
  settings.smallFileSize = 4 << 20;
#endif
  settings.threadCount = workerThreadCount();
  settings.chunksPerWorker = 3;
  return settings;
}
