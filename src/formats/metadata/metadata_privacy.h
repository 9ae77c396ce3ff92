#pragma once

// The privacy class lives with the document's file information in the core.
#include "core/model/metadata_privacy.h"
