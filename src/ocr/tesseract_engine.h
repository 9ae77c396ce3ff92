#pragma once

// Text recognition through the system's Tesseract library. Its languages are
// the trained data files of one folder, tagged and named through QLocale
// ("eng" becomes "en", "English"). Each recognizer owns its own library
// object and reads the image band by band; cancelling reaches the library
// through its cancel callback. Built only when the library was found.

#include <memory>
#include <string>

#include "ocr/recognition.h"

namespace velmor::ocr {

// "TESSDATA_PREFIX" when set, else Debian's folder of Tesseract 5.
[[nodiscard]] std::string tesseract_data_folder();
// Reads the folder's languages once; no trained data makes it unavailable.
[[nodiscard]] std::shared_ptr<Engine> make_tesseract_engine(std::string data_folder);

}  // namespace velmor::ocr
