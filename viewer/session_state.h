// State that lives as long as the main window and that every layer may read.
#pragma once

#include <string>

#include "frame_store.h"

namespace vantrel {

struct SessionState {
    FrameStore frames;      // the beacons of the input box's current text
    std::string imagePath;  // snapshot file name prefix, from the settings file
};

}  // namespace vantrel
