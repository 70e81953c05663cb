-- Document recipients of the first customer: one address for every document
-- (also for its destinations), the invoices to the accounts office with two copies.
INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, FlRecapitoDefault, Recapito, ElencoCC) VALUES ('CL', 'C0001', 0, -1, 0, 0, 1, 'ordini@rinaldi-demo.it', '');
INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, FlRecapitoDefault, Recapito, ElencoCC) VALUES ('CL', 'C0001', 0, 1, 0, 0, 1, 'fatture@rinaldi-demo.it', 'contabilita@rinaldi-demo.it;direzione@rinaldi-demo.it');
