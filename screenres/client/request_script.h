// A request written as one line, as KSCDEMO's scripts and the tests write them: a
// two-letter code, then fields name=value (a value in double quotes may hold blanks).
//
// Request block: sel=C; row= col= len= sub= (2 digits); type=C opt=C; dr= dc= (3
// characters at 7 and 11, WW 9 and 10's deltas, "-05" as it stands); from= to= (4 digits
// at 15 and 20, WW 4's range); raw=N ("Z" and the raw colour code N at 174); text=... (the
// rest of the line unless quoted). Keys and values: keys=LLL (IN's key options at 15-17),
// ik=LL (IK's options at 9-10), dmkey=L (DM's and DX's key option at 6), kclass=D (KS's
// class at 6), cnkey=L (CN's key option at 11), low= high= (CN's bounds, 3 digits at 3 and
// 7); alpha=... (the alphanumeric value), num=... (the numeric value's 17 characters as
// they stand, "Z" for no wait), sign=C, ans=C, date=yymmdd (the default date).
// Control area: redisplay=C; title=...; top= bottom= left= right= margins=L,R,T,B
// stretch= (2 digits); bcol= wcol= tcol= (5 digits); noborder=1; borders=N,...(up to 9,
// 3 digits each).
// Data area: block=ROW,COL,WIDTH,J1,J2 and lines=first|second|... (FW's text block).
// A digit field given a value that is not all digits gets its characters as they stand.
#pragma once

#include <string>
#include <string_view>

#include "screenres/client/ksc_client.h"

namespace qv::ksc {

// Sets up the client's blocks for the line; an empty string, or what was wrong with it.
std::string prepare_request(KscClient& client, std::string_view line);

}  // namespace qv::ksc
