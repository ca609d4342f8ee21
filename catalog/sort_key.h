// The orders a listing of named stars may be sorted in (zarnak-query's --sort, the Python
// package's sort=), each by a value that grows with one field of the record or with the
// distance; ties keep catalogue order (StarSelection, catalog/listed_star.h).
#pragma once

#include "catalog/listed_star.h"
#include "catalog/zone_files.h"

namespace zarnak {

enum class SortKey { Catalog, Ra, Dec, BlueMag, RedMag, Distance };

// The value `s` is sorted by (0 for catalogue order).
inline double SortValue(const ListedStar& s, SortKey key) {
  switch (key) {
    case SortKey::Catalog:
      return 0;
    case SortKey::Ra:
      return s.record.ra;
    case SortKey::Dec:
      return s.record.spd;
    case SortKey::BlueMag:
      return BlueTenths(s.record.mag);
    case SortKey::RedMag:
      return RedTenths(s.record.mag);
    case SortKey::Distance:
      return s.distanceArcmin;
  }
  return 0;
}

}  // namespace zarnak
