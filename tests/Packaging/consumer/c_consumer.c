/* A host written in C: only the installed C header and library. It registers no tracking
 * server, as a host that forgot to does, and learns so from Start and the status. */
#include <ZelkClient/ZelkClientC.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    char account[16];
    size_t needed = 0;
    int interfaceVersion = 0;
    int before = -1;
    int after = -1;
    ZelkProductInfo product;
    int ok;
    memset(&product, 0, sizeof product);
    product.size = sizeof product;
    product.applicationName = "Consumer";
    product.applicationVersion = "1.0";
    product.pidCode = "P-1";
    product.actionTableFileName = "ConsumerActionTable.json";
    ok = ZelkClient_GetVersion(NULL, NULL, NULL, &interfaceVersion) == ZELK_OK &&
         interfaceVersion == ZELK_C_INTERFACE_VERSION && ZelkClient_SetUserAccount("consumer") == ZELK_OK &&
         ZelkClient_GetUserAccount(account, sizeof account, &needed) == ZELK_OK &&
         strcmp(account, "consumer") == 0 && needed == 9 && ZelkClient_GetStatus(&before) == ZELK_OK &&
         before == ZELK_CLIENT_NOT_STARTED && ZelkClient_RegisterProductInfo(&product) == ZELK_OK &&
         ZelkClient_Start() == ZELK_NOT_DONE && ZelkClient_GetStatus(&after) == ZELK_OK &&
         after == ZELK_CLIENT_SERVER_NOT_CREATED &&
         /* Without a started client nothing is logged. */
         ZelkClient_LogAction("Open", "File", 0) == ZELK_NOT_DONE && ZelkClient_Stop() == ZELK_OK;
    puts(ok ? "c consumer ok" : "c consumer failed");
    return ok ? 0 : 1;
}
