#pragma once
// Where the remote views take their ad rows from. Nothing provides them yet: the views show ad
// rows only when a source is set (TRemoteView::AdRows).
#include <vector>

#include "common/TFileAttr.h"

namespace tarnwick {

class TAdRowSource {
public:
    virtual ~TAdRowSource() = default;
    // Rows shown while no session is connected (kind 2; name the link, attribute text the type,
    // status text a text ad's text).
    virtual std::vector<TFileAttr> IdleRows() = 0;
    // Rows put first into the first folder listed after login.
    virtual std::vector<TFileAttr> ListingRows() = 0;
};

} // namespace tarnwick
