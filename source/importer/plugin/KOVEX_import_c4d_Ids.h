// Plug-in, icon, world-container and message ids of the module, and its product texts.
// Several ids are deliberately used twice (a command and a container, a plug-in and a message).
#pragma once
#include "host/types.h"

// --- product ---------------------------------------------------------------------------
inline constexpr char KOVEX_PRODUCT_NAME[] = "Kovex importer for Cinema4D";
inline constexpr char KOVEX_VERSION_TEXT[] = "2.61";
inline constexpr char KOVEX_WEB_ADDRESS[] = "https://www.kovex.net";
inline constexpr Int32 KOVEX_INITIAL_BUILD_YEAR = 2024;
// Answer to the host's load-priority query.
inline constexpr Int32 KOVEX_LOAD_PRIORITY = 10100;

// Tags of other products that also mark the root of an earlier import; an update replaces
// them with the product tag.
inline constexpr Int32 ID_TAG_FOREIGN_ROOT_A = 1024180;
inline constexpr Int32 ID_TAG_FOREIGN_ROOT_B = 465000404;

// --- registered plug-ins, in registration order -----------------------------------------
inline constexpr Int32 ID_TAG_KOVEX = 1027290;          // cTagKovexPlugin, keeps the import options
inline constexpr Int32 ID_TAG_NEWNULL = 1028593;        // cTagNewNullPlugin, hidden marker
inline constexpr Int32 ID_TAG_SORT = 1028663;           // cTagSortPlugin, NoSort
inline constexpr Int32 ID_TAG_UPDATE = 1028680;         // cTagUpdatePlugin, NoUpdate
inline constexpr Int32 ID_COMMAND_IMPORT = 1027288;     // cCommandPluginKOVEX, with file dialog
inline constexpr Int32 ID_COMMAND_IMPORT_HIDDEN = 1027289;  // cCommandPluginHideKOVEX, scene-loader road
inline constexpr Int32 ID_COMMAND_SORTER = 1027293;     // cCommandSorter
inline constexpr Int32 ID_COMMAND_CLEANER = 1027292;    // cCommandCleaner
inline constexpr Int32 ID_COMMAND_UPDATER = 1028635;    // cCommandUpdater
inline constexpr Int32 ID_SCENE_LOADER = 1027287;       // cDirectMethod
inline constexpr Int32 ID_MESSAGE_HANDLER = 1027291;    // cMessage
inline constexpr Int32 ID_OBJECT_NODE = 1028632;        // cObjectNode
inline constexpr Int32 ID_TAG_GRASS = 1028463;  // a tag plug-in of another module; used when present

// --- object containers ---------------------------------------------------------------------
// Entry of every object an import makes: Int32 1 in the object's own container, saved, loaded
// and copied with it. The product tag's registered id, so no host parameter uses it.
// The same entry in every tag an import makes: Int64, the fingerprint of the tag's settings as
// the import left them.
inline constexpr Int32 ID_IMPORT_MARK = ID_TAG_KOVEX;
// Int64 in the object's own container: the key of the record the object stands for. In a tag
// an import makes that holds links: the fingerprint of what they lead to as the import left them.
inline constexpr Int32 ID_IMPORT_KEY = ID_MESSAGE_HANDLER;
// Int64 in the object's own container: names the one object of one import (ImportSelfOf).
inline constexpr Int32 ID_IMPORT_SELF = ID_SCENE_LOADER;

// --- icons -----------------------------------------------------------------------------
inline constexpr Int32 ID_ICON_TYPE_LEFT = 1033710;   // left 16 x 16 of "Kovex_type.tif"
inline constexpr Int32 ID_ICON_TYPE_RIGHT = 1033711;  // right 16 x 16 of "Kovex_type.tif"
inline constexpr Int32 ID_ICON_LOGO = 1051411;        // "Kovex_logo.tif", beside the submenu title
inline constexpr Int32 ID_ICON_NOUPDATE = ID_TAG_UPDATE;  // the NoUpdate tag's icon
inline constexpr Int32 ID_ICON_HOST_NULL = 5140;      // the host's null object icon
inline constexpr Int32 ID_ICON_HOST_INSTANCE = 5126;  // the host's instance object icon

// --- world plug-in containers --------------------------------------------------------------
// Scene-loader hand-off, written by the loader and read by the hidden import command.
inline constexpr Int32 ID_WORLD_LOADER_HANDOFF = ID_SCENE_LOADER;
inline constexpr Int32 HANDOFF_FILE = 1000;            // Filename
inline constexpr Int32 HANDOFF_ACTIVE_DOCUMENT = 1001; // link: document active when Load was called
inline constexpr Int32 HANDOFF_HOST_DOCUMENT = 1002;   // link: the empty document the host made
inline constexpr Int32 HANDOFF_MERGE = 1003;           // Bool
// Import options and presets.
inline constexpr Int32 ID_WORLD_PRESETS = ID_COMMAND_IMPORT;
inline constexpr Int32 PRESETS_LISTED_COUNT = 1006;
inline constexpr Int32 PRESETS_FIRST_SLOT = 1007;
inline constexpr Int32 PRESETS_HIGHEST_SLOT = 1008;
inline constexpr Int32 PRESET_SLOT_FROM_TAG = 1001;
inline constexpr Int32 PRESET_SLOT_LAST_IMPORT = 1002;
inline constexpr Int32 PRESET_SLOT_DEFAULTS = 1003;
inline constexpr Int32 PRESET_SLOT_FIRST_USER = 1010;

// --- plug-in messages (PluginMessage) ------------------------------------------------------
inline constexpr Int32 MSG_PLUGIN_LOAD_PRIORITY = 0;   // data: Int32* receiving the priority
inline constexpr Int32 MSG_PLUGIN_LOAD_RESOURCES = 1;
inline constexpr Int32 MSG_PLUGIN_BUILD_MENUS = 1001188;
inline constexpr Int32 MSG_PLUGIN_RUN_LOADER = ID_COMMAND_IMPORT_HIDDEN;  // scene-loader hand-off
inline constexpr Int32 MSG_PLUGIN_KILL_HOST_DOCUMENT = 1054062;

// --- special events and core messages -------------------------------------------------------
// Posted by the scene loader's job; the message handler answers with MSG_PLUGIN_KILL_HOST_DOCUMENT.
inline constexpr Int32 SPECIALEVENT_LOADER_DONE = ID_MESSAGE_HANDLER;
// Posted after the sort command moved objects ('edmv'); the host's, no module receiver.
inline constexpr Int32 SPECIALEVENT_OBJECTS_MOVED = 1701080438;
// Posted by the instance tree after a handled click: re-sort and redraw the rows.
inline constexpr Int32 COREMSG_INSTANCE_TREE_CHANGED = 604;

// --- light objects (5102) ------------------------------------------------------------------
// Parameters the light builder writes itself or reads back.
inline constexpr Int32 ID_LIGHT_COLOR = 90000;           // Vector
inline constexpr Int32 ID_LIGHT_INTENSITY = 90001;       // Float
inline constexpr Int32 ID_LIGHT_TYPE = 90002;            // Int32
inline constexpr Int32 ID_LIGHT_SHADOWTYPE = 90003;      // Int32
inline constexpr Int32 ID_LIGHT_INNERANGLE = 90010;      // Float
inline constexpr Int32 ID_LIGHT_OUTERANGLE = 90011;      // Float
inline constexpr Int32 ID_LIGHT_VALUE_A = 90012;         // Float, the record's first length
inline constexpr Int32 ID_LIGHT_USEINNER = 90018;        // Int32
inline constexpr Int32 ID_LIGHT_USEIES = 90042;          // Int32, read only
inline constexpr Int32 ID_LIGHT_USEFALLOFF = 70001;      // Int32
inline constexpr Int32 ID_LIGHT_FALLOFF = 70004;         // Float
inline constexpr Int32 ID_LIGHT_INNERDISTANCE = 70009;   // Float
inline constexpr Int32 ID_LIGHT_OUTERDISTANCE = 70027;   // Float
inline constexpr Int32 LIGHT_TYPE_IES = 9;               // the type a light with photometric data takes
// Target tag (5676): link to the object it aims at.
inline constexpr Int32 ID_TARGET_TAG_LINK = 1001;
