// The mail layer's sessions and parser as the engine's clients.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailClients.h"

[[nodiscard]] JTMailClientFactory mailLayerClientFactory();
