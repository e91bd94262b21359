#pragma once

// The blanks a firmware listing may put between its fields.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
