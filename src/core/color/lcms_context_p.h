#pragma once

#include <lcms2.h>

namespace velmor::detail {

// A Little CMS context that discards every message: bad profiles are answered
// with empty results, never with log output.
inline cmsContext new_silent_lcms_context() {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context != nullptr) {
        cmsSetLogErrorHandlerTHR(context, [](cmsContext, cmsUInt32Number, const char*) {});
    }
    return context;
}

}  // namespace velmor::detail
