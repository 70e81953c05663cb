#pragma once
// The program version the database must be aligned with (5.05.08); apart
// from DMI_Base.h so that tools without the base module's widgets read it.
inline constexpr int kVersioneProgramma = 50508;
