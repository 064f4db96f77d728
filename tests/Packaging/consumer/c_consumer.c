/* A host written in C: only the installed C header and library. */
#include "ZelkClientC.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    char account[16];
    size_t needed = 0;
    int ok = ZelkClient_SetUserAccount("consumer") == ZELK_OK &&
             ZelkClient_GetUserAccount(account, sizeof account, &needed) == ZELK_OK &&
             strcmp(account, "consumer") == 0 && needed == 9 &&
             /* Without a started client nothing is logged; what counts here is that it links. */
             ZelkClient_LogAction("Open", "File", 0) == ZELK_NOT_DONE;
    puts(ok ? "c consumer ok" : "c consumer failed");
    return ok ? 0 : 1;
}
