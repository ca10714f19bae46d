#include "fake_backend/fake_backend.h"
