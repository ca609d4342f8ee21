// Target lists for zarnak-query: one target a line, "NAME RA DEC", the three separated by blanks,
// tabs or commas. RA and Dec take the command line's forms (H:M:S or decimal hours;
// [+|-]D:M:S or decimal degrees). A name may be put in double quotes to hold blanks, commas or
// a "#"; two double quotes in it stand for one. "#" starts a comment outside quotes; empty and
// comment lines are skipped, and a line may end in CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/star_listing.h"

namespace zarnak {

// Reads the targets from the text of a list; false with `error` naming `fileName`, the line
// number and what is wrong ("targets.txt, line 3: ...").
bool ParseTargetList(std::string_view text, const std::string& fileName,
                     std::vector<Target>& targets, std::string& error);

// Reads the file and parses it; false with `error` on a file that cannot be read or a bad line.
bool ReadTargetList(const std::string& path, std::vector<Target>& targets, std::string& error);

}  // namespace zarnak
