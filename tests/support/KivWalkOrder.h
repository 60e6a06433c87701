#ifndef KIV_WALK_ORDER_H
#define KIV_WALK_ORDER_H

// The order in which Add Folder lists what a folder walk finds, for tests
// that set the walk beside wxDir's, which lists in the file system's order.
//
// Header only: the unit tests have no GUI support library to link.

#include "player/files/KivNameOrder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kivwalk
{
inline std::vector<std::string> Components(const std::string& relative)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for ( size_t slash; (slash = relative.find('/', at)) != std::string::npos; at = slash + 1 )
        parts.push_back(relative.substr(at, slash - at));
    parts.push_back(relative.substr(at));
    return parts;
}
}

// Paths of files below root (as bytes, each beginning with root and a "/")
// put into the walk's shape: in each folder its subfolders first, each in
// full, then its own files; subfolders and files each in name order.
inline std::vector<std::string> KivInWalkOrder(const std::string& root, std::vector<std::string> paths)
{
    const size_t prefix = root.size() + (!root.empty() && root.back() == '/' ? 0 : 1);
    std::sort(paths.begin(), paths.end(), [prefix](const std::string& p, const std::string& q) {
        const std::vector<std::string> a = kivwalk::Components(p.substr(prefix));
        const std::vector<std::string> b = kivwalk::Components(q.substr(prefix));
        size_t i = 0;
        while ( i < a.size() && i < b.size() && a[i] == b[i] )
            ++i;
        if ( i == a.size() || i == b.size() )
            return a.size() < b.size();
        const bool aFile = i + 1 == a.size(), bFile = i + 1 == b.size();
        if ( aFile != bFile )
            return bFile;
        return KivNameLess(a[i], b[i]);
    });
    return paths;
}

#endif
