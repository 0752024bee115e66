// One include for GL in the plug-in: entry points come through GLEW.
#pragma once

#include <GL/glew.h>
