#pragma once

#include <initializer_list>
#include <string_view>

#include <sys/stat.h>

// Gives the open file `to` exactly the owner, group, mode and extended attributes (the
// access control list is one) of the open file `from`, whose status is `info`. What `to`
// got from its folder when it was made and `from` does not have goes: the group of a
// set-group-id folder, an access control list made from the folder's default one, any
// other attribute. The attributes named in `kept` are left on `to` as they are and not taken
// from `from`. Returns 0 or the errno value of the step that failed.
int copyExactAttributes(int from, int to, const struct stat& info, std::initializer_list<std::string_view> kept = {});
