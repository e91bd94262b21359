#pragma once

// The GUI library's built-in resources (the dialog markup). A static library's resources are kept only
// when something registers them; registering twice does no harm.
class ZGUIResources
{
public:
    static void Register();
};
