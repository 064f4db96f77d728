// Both kinds of server may include the objects they share.
#pragma once
