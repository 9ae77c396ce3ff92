/*
 * Supplies the registry with the Tesseract engine when the build includes it, otherwise with an
 * empty list.
 */
#include "ocr/recognition.h"

#if VELMOR_HAVE_TESSERACT
#include "ocr/tesseract_engine.h"
#endif

namespace velmor::ocr::detail {

EngineList platform_engines() {
#if VELMOR_HAVE_TESSERACT
    return {make_tesseract_engine(tesseract_data_folder())};
#else
    return {};
#endif
}

}  // namespace velmor::ocr::detail
