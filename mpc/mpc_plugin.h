#pragma once
// The plugin framework in one include.
#include "mpc/folders.h"
#include "mpc/log.h"
#include "mpc/midi_event.h"
#include "mpc/param.h"
#include "mpc/plugin.h"
#include "mpc/process_context.h"
#include "mpc/program.h"
