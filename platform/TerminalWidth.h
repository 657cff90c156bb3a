#pragma once

// Columns of the terminal on standard error, 80 when it tells none. Read at
// every call, so a progress line redrawn after a resize gets the new width.
unsigned StandardErrorColumns();
