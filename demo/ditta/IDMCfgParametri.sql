-- The document dispatch service: SMTP, the e-mail copy is copy 1.
INSERT INTO IDMCfgParametri (KConfigurazione, TipoServizio, StampaModDefault, PathTmpPdf, PathInvioFax, HostSMTP, PortaSMTP, UserIdSMTP, PasswordSMTP, UserDescrSMTP, FromAddressSMTP, FlConfermaLettura, FlUsaSMTPBase) VALUES (1, 1, 1, '', '', 'localhost', 25, '', '', 'Ufficio vendite DEMO', 'vendite@demo.it', 0, 0);
