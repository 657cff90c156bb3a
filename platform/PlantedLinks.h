#pragma once

// Creates or empties a file for writing, as fopen "wb" does, except through
// a symbolic link planted by someone else: in a sticky, world-writable folder
// (/tmp) a link owned neither by the folder's owner nor by us is refused, as
// the kernel's protected-symlinks rule would refuse it where the machine does
// not enforce that rule. Other links are followed. Returns the descriptor,
// or -1 with errno set (EACCES for a refused link).
int CreateRefusingPlantedLinks(const char* path);
