#pragma once

#include <string>
#include <vector>

// What a first scan is measured against: one process, one thread, that opens
// each clip with libavformat, seeks to each moment of its strip (the keyframe
// before it, then decodes up to it), scales with swscale and writes the JPEGs
// into folder. Returns the thumbnails written.
int BaselineStrips(const std::vector<std::string>& clips, const std::string& folder, int count, int width,
                   int height);
