#pragma once

#include <string>
#include <vector>

// What a first scan is measured against: one process, one thread, that opens
// each clip with libavformat, seeks to each moment of its strip (the keyframe
// before it, then decodes up to it), scales with swscale and writes the JPEGs
// into folder. Returns the thumbnails written. With more threads, each takes
// the next clip not yet taken: what the machine's cores give this work, with
// nothing else in the way.
int BaselineStrips(const std::vector<std::string>& clips, const std::string& folder, int count, int width,
                   int height, int threads = 1);
