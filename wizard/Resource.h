#pragma once

// Identifiers of the controls and commands of the wizard's pages.
enum : int {
    // Image list page
    IDC_LIST_IMAGES = 1001,
    IDC_ADD_IMAGES = 1002,
    IDC_REMOVE = 1003,
    IDC_REMOVE_ALL = 1004,
    IDC_OUTPUT = 1039,
    IDC_BROWSE = 1055,
    IDC_MOVE_UP = 1067,
    IDC_MOVE_DOWN = 1068,
    IDC_SET_VIEW = 1069,
    IDC_ADD_FOLDER = 1079,
    IDC_BANNER = 1081,

    // Context menu of the image list
    ID_MENU_ADD_FOLDER = 1080,
    ID_MENU_ADD_IMAGES = 32775,
    ID_MENU_REMOVE = 32776,
    ID_MENU_REMOVE_ALL = 32777,
    ID_MENU_MOVE_UP = 32778,
    ID_MENU_MOVE_DOWN = 32779,
};
