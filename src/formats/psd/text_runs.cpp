/*
 * Carries the hyphenation, kashida and composer fields from one paragraph run to another by plain
 * assignment; a settings field later added to the record has to be added here too, or the target
 * keeps its old value.
 */
#include "formats/psd/text_runs.h"

namespace velmor::psd {

void copy_paragraph_run_settings(const PsdTextParagraphRun& source, PsdTextParagraphRun& target) noexcept {
    target.auto_hyphenate = source.auto_hyphenate;
    target.hyphenated_word_size = source.hyphenated_word_size;
    target.pre_hyphen = source.pre_hyphen;
    target.post_hyphen = source.post_hyphen;
    target.consecutive_hyphens = source.consecutive_hyphens;
    target.hyphenation_zone = source.hyphenation_zone;
    target.hyphenate_capitalized = source.hyphenate_capitalized;
    target.kashida = source.kashida;
    target.every_line_composer = source.every_line_composer;
}

}  // namespace velmor::psd
