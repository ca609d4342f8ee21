// std::mt19937's refill for the files that include system/qt_random_engine.h is the static Qt's
// own copy (libQt6Core.a, built with QRandomGenerator): this build makes none, so that the
// linker has no other copy to keep in its place.
#include "system/qt_random_engine.h"
