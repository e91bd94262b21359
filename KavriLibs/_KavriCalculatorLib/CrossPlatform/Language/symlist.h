#pragma once

struct symbol;

// One cell of a singly linked symbol list; the cells belong to the list, the symbols do not.
struct symlist
{
    symbol* sym = nullptr;
    symlist* next = nullptr;
};
