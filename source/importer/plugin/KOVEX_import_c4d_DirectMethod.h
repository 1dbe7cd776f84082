// The scene loader: the host's own file opening reaches the import here. The loader leaves
// the host's document empty and hands the file to the hidden import command, which imports
// into a document of its own choice; the host's document is freed after an event round trip.
#pragma once
#include "host/plugin.h"

class cDirectMethod : public SceneLoaderData {
 public:
  static NodeData* Alloc();
  // True exactly when the name has the suffix "KOVEX"; the bytes are not looked at.
  Bool Identify(BaseSceneLoader* node, const Filename& name, UChar* probe, Int32 size) override;
  // Always FILEERROR::NONE: the import shows its own errors.
  FILEERROR Load(BaseSceneLoader* node, const Filename& name, BaseDocument* doc, SCENEFILTER filterFlags,
                 String* error, BaseThread* thread) override;
};

// Answers the loader's event with the plug-in message that frees the host's document.
class cMessage : public MessageData {
 public:
  Int32 GetTimer() override { return 0; }
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;
};

// The document the hand-off imports into: the previously active one, a new one when that is
// gone, or the active one when merging. Null without a stored hand-off.
BaseDocument* ResolveTargetDocument(Bool killHostDocument);
// Plug-in message 1027289: runs the hidden command on the resolved target.
Bool RunLoaderOnTarget();
// Plug-in message 1054062: frees the host's document when it is still in the list.
Bool KillHostDocument();

Bool RegisterLoaderDirect();
Bool RegisterMessageHandler();
