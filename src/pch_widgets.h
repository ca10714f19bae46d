// Precompiled for widget targets on top of pch.h.
#pragma once

#include <QWidget>
