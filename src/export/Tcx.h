#pragma once
// TCX files (Training Center Database v2): one activity with one lap, a track point per record, and
// speed and watts in the activity extension (TPX per point, LX per lap).

#include <string>

#include "export/Workout.h"

namespace tcx {

std::string encodeActivity(const exporting::Workout& w);

}  // namespace tcx
