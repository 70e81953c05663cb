-- The body of the order confirmations the agents send by e-mail.
INSERT INTO IDMTestiInvio (Idtesto, DsTesto, Oggetto, Corpo) VALUES ('ORD', 'Conferma ordine', 'Conferma del vostro ordine', 'Gentile cliente, in allegato la conferma del vostro ordine.');
